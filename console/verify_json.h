// An image's verification as one JSON object on one line, with keys and values a program can test
// without reading English. Pure.
#pragma once
#include <string>

#include "../image_verify/image_verify.h"

// {"file":…,"size":…,"format":…,"disc_size":…,"crc32":…,"md5":…,"sha1":…,"verdict":…,"title":…,
// "record":…,"record_date":…,"record_changed":[…],"error":…}: the file's size; its format ("iso" or
// "rvz") once it was read as a disc image, and an RVZ's disc size once its head was read; the
// disc's checksums when it was hashed, the title when a DAT lists the disc, the record's date when
// there is a record, what changed when something did, the error when it could not be read or what
// is damaged where.
std::string ImageJson(const ImageReport& image);
