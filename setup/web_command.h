// The command line that opens a web address with the command template the
// system registers for "file" addresses, without windows.h.
#pragma once
#include <cstddef>

// Bytes BuildWebCommand needs for this template and address, the zero
// included; always enough, since at most one placeholder gives way.
size_t WebCommandCapacity(const char* commandTemplate, const char* address);

// Writes the template with its first "%" and the character after it (such as
// the "1" of "%1") replaced by the address; a "%" that ends the template is
// replaced alone. Later "%" and the characters around the placeholder (the
// quotes of "\"%1\"") are copied as they are. Returns false, leaving an empty
// string in out, when the template holds no "%" or the result and its zero do
// not fit in outSize bytes.
bool BuildWebCommand(const char* commandTemplate, const char* address, char* out, size_t outSize);
