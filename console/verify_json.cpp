// JSON Lines of a verification.
#include "verify_json.h"

#include <stdio.h>
#include <string.h>

#include "../platform/paths.h"

// A JSON string: UTF-8 as it is, quotes, backslashes and control characters escaped.
static std::string Quoted(const char* utf8) {
  std::string out = "\"";
  // Read as unsigned bytes, so every UTF-8 byte of 0x80 and up compares above 0x20 and is copied
  // unchanged.
  for (const unsigned char* c = (const unsigned char*)utf8; *c; c++) {
    if (*c == '"' || *c == '\\') {
      out += '\\';
      out += (char)*c;
    } else if (*c < 0x20) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04x", *c);
      out += escaped;
    } else {
      out += (char)*c;
    }
  }
  return out + "\"";
}

static const char* Verdict(const ImageReport& image) {
  // An outcome that ended the reading decides first; only for the others does the DAT's verdict
  // count, where unlisted and serial-less discs both read "not_in_dat".
  switch (image.outcome) {
    case OUTCOME_UNREADABLE:
      return "unreadable";
    case OUTCOME_NOT_AN_IMAGE:
      return "not_an_image";
    case OUTCOME_DAMAGED:
      return "damaged";
    case OUTCOME_UNSUPPORTED:
      return "unsupported";
    default:
      break;
  }
  switch (image.dat.verdict) {
    case DAT_VERIFIED:
      return "verified";
    case DAT_BAD_DUMP:
      return "bad_dump";
    case DAT_NOT_LISTED:
    case DAT_NO_SERIALS:
      return "not_in_dat";
    default:
      return "no_dat";  // none found, or none could be read
  }
}

// Any value but matches or changed, RECORD_NOT_COMPARED among them, is written as "none".
static const char* Record(RecordVerdict record) {
  return record == RECORD_MATCHES ? "matches" : record == RECORD_CHANGED ? "changed" : "none";
}

std::string ImageJson(const ImageReport& image) {
  char file[PATH_BYTES * 2];
  PathToUtf8(image.path, file, sizeof file);
  std::string json = "{\"file\":" + Quoted(file) + ",\"size\":" + std::to_string(image.sizeBytes);
  // Every opened format other than RVZ is written as "iso".
  if (image.opened) json += std::string(",\"format\":") + (image.format == FORMAT_RVZ ? "\"rvz\"" : "\"iso\"");
  if (image.opened && image.format == FORMAT_RVZ && image.discBytes)
    json += ",\"disc_size\":" + std::to_string(image.discBytes);
  if (image.hashed) {
    json += ",\"crc32\":" + Quoted(image.sums.crc32) + ",\"md5\":" + Quoted(image.sums.md5) +
            ",\"sha1\":" + Quoted(image.sums.sha1);
  }
  json += ",\"verdict\":" + Quoted(Verdict(image));
  // A title is written only for a hashed disc the DAT lists, verified or bad, and only when its
  // name is not empty.
  if (image.hashed && (image.dat.verdict == DAT_VERIFIED || image.dat.verdict == DAT_BAD_DUMP) &&
      image.dat.gameName[0])
    json += ",\"title\":" + Quoted(image.dat.gameName);
  json += ",\"record\":" + Quoted(Record(image.record));
  if (image.record != RECORD_NOT_COMPARED) json += ",\"record_date\":" + Quoted(image.recordDay);
  if (image.recordChanged[0]) {
    json += ",\"record_changed\":[";
    const char* name = image.recordChanged;
    // recordChanged is split at each ", ": "size, sha1" yields "size", then the rest "sha1"; with
    // no comma left, name moves to the string's end and the loop stops.
    for (bool first = true; *name; first = false) {
      const char* comma = strstr(name, ", ");
      std::string field = comma ? std::string(name, comma) : std::string(name);
      json += (first ? "" : ",") + Quoted(field.c_str());
      name = comma ? comma + 2 : name + strlen(name);
    }
    json += "]";
  }
  if (image.error[0]) json += ",\"error\":" + Quoted(image.error);
  return json + "}";
}
