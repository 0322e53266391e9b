// The file dialogs of the window's jobs: the save dialog of an extraction and the open dialog of
// Verify Image. They run on the worker thread, with no owner, so the main window stays usable.
#pragma once
#include <stddef.h>

#include <string>
#include <vector>

#include "../front_end/front_end.h"

// The image's path for an extraction; the dialog starts from the last path chosen.
ImageChoice ChooseImageToSave(char* path, size_t size);
// The files chosen, as full paths: one, or several in name order as Explorer sorts them (digits
// by their value: "Disc 2" before "Disc 10"). Empty when the dialog was cancelled.
std::vector<std::string> ChooseImagesToVerify();
