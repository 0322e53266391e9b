// An image's verification as one JSON object on one line, with keys and values a program can test
// without reading English. Pure.
#pragma once
#include <string>

#include "../image_verify/image_verify.h"

// {"file":…,"size":…,"crc32":…,"md5":…,"sha1":…,"verdict":…,"title":…,"record":…,"record_date":…,
// "record_changed":[…],"error":…}: the checksums when the image was hashed, the title when a DAT
// lists the disc, the record's date when there is a record, what changed when something did, the
// error when it could not be read.
std::string ImageJson(const ImageReport& image);
