#pragma once
// The bodies of the fuzz targets. Each takes one input, runs a parser over it and checks what
// must hold of the result; the libFuzzer entry of each target calls its body, and the regression
// tests feed the saved inputs to the same bodies in the normal build.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

int FuzzJsonTree(const uint8_t* AData, size_t ASize);
int FuzzZumoItem(const uint8_t* AData, size_t ASize);
int FuzzIniFile(const uint8_t* AData, size_t ASize);
int FuzzCsvList(const uint8_t* AData, size_t ASize);
int FuzzBase64(const uint8_t* AData, size_t ASize);
int FuzzKelvoToken(const uint8_t* AData, size_t ASize);
int FuzzHttpText(const uint8_t* AData, size_t ASize);

struct TFuzzTarget {
    const char* Name; // also the folder of its seeds and regression inputs
    int (*Body)(const uint8_t*, size_t);
};

inline constexpr TFuzzTarget FuzzTargets[] = {
    {"json_tree", FuzzJsonTree}, {"zumo_item", FuzzZumoItem}, {"ini_file", FuzzIniFile},
    {"csv_list", FuzzCsvList},   {"base64", FuzzBase64},      {"kelvo_token", FuzzKelvoToken},
    {"http_text", FuzzHttpText},
};

// Where a broken check goes. Unset (the fuzzer), it aborts, so the input is kept as a crash; a
// test sets it to collect the failures instead.
inline std::function<void(const std::string&)> FuzzFailureHandler;

inline void FuzzCheck(bool AOk, const char* AWhat) {
    if (AOk)
        return;
    if (FuzzFailureHandler) {
        FuzzFailureHandler(AWhat);
        return;
    }
    std::fprintf(stderr, "fuzz check failed: %s\n", AWhat);
    std::abort();
}
