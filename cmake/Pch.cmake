# Precompiled headers: the Qt Core and standard headers that most of our files include, parsed once
# for a group of targets instead of once for every file (most of a file's compile time goes into
# parsing them).
#
#   zumo_pch(<target> HEADERS <headers...>)   <target> precompiles the headers (the group's donor)
#   zumo_pch(<target> FROM <donor>)           <target> uses the donor's precompiled headers
#
# A target that uses a donor's headers must be compiled with the donor's options: GCC checks this
# and, where they differ in a way that matters, parses the headers itself as if there were none.
# Clang refuses such a header instead, so with other compilers each target gets its own (FROM then
# takes the donor's list of headers).
set(ZUMO_CORE_PCH_HEADERS <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QList>
  <QString> <QStringList> <QThread> <atomic> <functional> <memory> <mutex> <vector>)

function(zumo_pch target)
  cmake_parse_arguments(P "" "FROM" "HEADERS" ${ARGN})
  if(P_HEADERS)
    target_precompile_headers(${target} PRIVATE ${P_HEADERS})
    set_property(TARGET ${target} PROPERTY ZUMO_PCH_HEADERS "${P_HEADERS}")
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_precompile_headers(${target} REUSE_FROM ${P_FROM})
  else()
    get_target_property(headers ${P_FROM} ZUMO_PCH_HEADERS)
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()
