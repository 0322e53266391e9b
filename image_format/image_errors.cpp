/*
 * Each helper fills the problem, the system code and the text of an ImageError through one private
 * setter and returns 0, so a caller can return its result directly. ImageErrorText later turns
 * that record into a message, and it rebuilds a system error's text from its code.
 */
#include "image_errors.h"

#include <stdio.h>

#include "../platform/paths.h"

static int Fail(ImageError* error, ImageProblem problem, const std::string& text, SystemError systemError) {
  error->problem = problem;
  error->error = systemError;
  error->text = text;
  return 0;
}

int Damaged(ImageError* error, const std::string& text) { return Fail(error, IMAGE_DAMAGED, text, 0); }

int Unsupported(ImageError* error, const std::string& text) { return Fail(error, IMAGE_UNSUPPORTED, text, 0); }

int SystemFailed(ImageError* error, SystemError systemError) {
  return Fail(error, IMAGE_SYSTEM_ERROR, SystemErrorText(systemError), systemError);
}

int NoMemory(ImageError* error) { return Fail(error, IMAGE_NO_MEMORY, "not enough memory", 0); }

std::string HexOffset(uint64_t offset) {
  char text[24];
  snprintf(text, sizeof text, "0x%llx", (unsigned long long)offset);
  return text;
}

std::string ImageErrorText(const ImageError& error) {
  // A nonzero system code is turned into text again and passed through PathToUtf8 into a fixed
  // buffer, so the message is given in UTF-8.
  if (error.problem == IMAGE_SYSTEM_ERROR && error.error != 0) {
    char text[1536];
    PathToUtf8(SystemErrorText(error.error).c_str(), text, sizeof text);
    return text;
  }
  // A no-memory record whose text is empty still gets a message.
  if (error.text.empty() && error.problem == IMAGE_NO_MEMORY) return "not enough memory";
  return error.text;
}
