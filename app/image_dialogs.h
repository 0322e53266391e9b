// The file dialogs of the window's jobs: the save dialog of an extraction, the open dialog of
// Verify Image, and the open and save dialogs of Convert Image. They run on the worker thread, with no owner, so the main window stays usable.
#pragma once
#include <stddef.h>

#include <string>
#include <vector>

#include "../front_end/front_end.h"
#include "../image_format/disc_image.h"

// The image's path for an extraction, or with `record` the record's path for a disc checked without
// saving it; each dialog starts from the last path chosen in it.
ImageChoice ChooseImageToSave(char* path, size_t size, bool record);
// The files chosen, as full paths: one, or several in name order as Explorer sorts them (digits
// by their value: "Disc 2" before "Disc 10"). Empty when the dialog was cancelled.
std::vector<std::string> ChooseImagesToVerify();
// Convert Image: the image to convert (one file), or "" when the dialog was cancelled.
std::string ChooseImageToConvert();
// Convert Image: where the converted image goes, in `format`: the save dialog starts in the input's
// folder with its name and the format's ending, and lists that format's files. "" when cancelled.
std::string ChooseConvertedImagePath(const std::string& inPath, ImageFormat format);
