/*
 * Passes the whole text to DecodeAnsi, which does the decoding.
 */
#include "firewall/ToWideString.h"

#include "platform/AnsiText.h"

std::wstring ToWideString(const std::string& text) { return DecodeAnsi(text); }
