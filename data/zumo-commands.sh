#!/bin/sh
# Writes a help2man include section with `zumo COMMAND --help` for every command that
# `zumo --help` lists, so that the man page says what the program says.
#   zumo-commands.sh ZUMO BASE.h2m OUT.h2m
set -eu
zumo=$1
{
  cat "$2"
  printf '\n[COMMANDS IN DETAIL]\n'
  for command in $("$zumo" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z]*\) .*/\1/p'); do
    printf '.SS %s\n.nf\n' "$command"
    "$zumo" "$command" --help | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
    printf '.fi\n'
  done
} >"$3"
