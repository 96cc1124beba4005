/*
 * Splices an address into a command template, measuring all the pieces before it copies the first
 * one.
 */
#include "setup/web_command.h"

#include <cstring>

size_t WebCommandCapacity(const char* commandTemplate, const char* address) {
  return strlen(commandTemplate) + strlen(address) + 1;
}

bool BuildWebCommand(const char* commandTemplate, const char* address, char* out, size_t outSize) {
  // Runs before the template is read, so out must not overlap either input.
  if (outSize > 0) out[0] = 0;
  const char* placeholder = strchr(commandTemplate, '%');
  if (!placeholder) return false;
  size_t before = size_t(placeholder - commandTemplate);
  const char* after = placeholder[1] ? placeholder + 2 : placeholder + 1;
  size_t addressLength = strlen(address);
  size_t afterLength = strlen(after);
  // For "open %1" and "a.htm", 5 + 5 + 0 characters need an outSize of at least 11.
  if (outSize == 0 || before + addressLength + afterLength >= outSize) return false;
  memcpy(out, commandTemplate, before);
  memcpy(out + before, address, addressLength);
  // The extra byte is the template's own zero, which ends the result.
  memcpy(out + before + addressLength, after, afterLength + 1);
  return true;
}
