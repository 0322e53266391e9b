// Converting an image file to the other format. Two passes over the disc's bytes: the input is
// read in large pieces, each straight into a slot of the hashing ring, and the same slot is handed
// to the writer while the hashing threads hash it, so hashing runs beside the writing; then what
// was written is read back through the reader and hashed again. Only a copy whose three checksums
// match the input's is renamed into place. Every way out goes through Release, which lets go of
// everything held and removes the temporary file unless it became the target.
#include "image_convert.h"

#include <stdlib.h>
#include <string.h>

#include "../front_end/front_end.h"
#include "../platform/files.h"
#include "../platform/paths.h"
#include "../verify/disc_header.h"
#include "../verify/hash_pipeline.h"

// One read fills one slot of a ring of four: 16 MiB keep a read ahead of the slowest hash.
static const uint32_t kSlotBytes = 4u << 20;
static const int kSlots = 4;

// What ConvertResult::failedStep says.
static const char kReadingInput[] = "reading the input";
static const char kWritingOutput[] = "writing the output";
static const char kForcingToDisk[] = "forcing the output to the disk";
static const char kReadingBack[] = "reading back what was written";
static const char kPuttingInPlace[] = "renaming the output into place";

struct Conversion {
  const ConvertRequest* request;
  ConvertResult* result;
  std::string partPath;
  DiscImage* input = nullptr;
  DiscImage* back = nullptr;
  FILE* out = nullptr;
  RvzWriter* writer = nullptr;
  HashPipeline* hashing = nullptr;
  uint8_t* buffer = nullptr;  // the reads' buffer when the input is not hashed
  bool partMade = false;      // the temporary file exists
  DiscChecksums inputSums = {};
};

static ConvertEnd Failed(Conversion* c, const char* step, const ImageError& error) {
  c->result->error = error;
  c->result->failedStep = step;
  return CONVERT_FAILED;
}

static ConvertEnd Failed(Conversion* c, const char* step, ImageProblem problem, const char* text,
                         SystemError system = 0) {
  ImageError error;
  error.problem = problem;
  error.error = system;
  error.text = text;
  return Failed(c, step, error);
}

static bool StopAsked(const Conversion* c) { return c->request->stop && c->request->stop->load(); }

static void Progress(const Conversion* c, uint64_t doneBytes) {
  if (c->request->reportProgress) ReportProgress(doneBytes);
}

// What may be converted, from the disc's first bytes: a GameCube or Wii disc, and as an RVZ only
// a GameCube disc (a Wii RVZ keeps its partitions decrypted, which needs the console's key).
static ConvertEnd CheckDisc(Conversion* c, const uint8_t* first, uint32_t length) {
  DiscIdentity disc;
  if (!ReadDiscIdentity(first, length, &disc) || disc.kind == DISC_UNKNOWN)
    return Failed(c, kReadingInput, IMAGE_UNSUPPORTED, "it holds no GameCube or Wii disc (no disc header)");
  if (disc.kind == DISC_WII && c->request->outFormat == FORMAT_RVZ)
    return Failed(c, kReadingInput, IMAGE_UNSUPPORTED,
                  "it holds a Wii disc, which this version keeps as .iso only (no Wii RVZ)");
  return CONVERT_DONE;
}

// The temporary file, and the RVZ writer over it.
static ConvertEnd StartOutput(Conversion* c) {
  c->out = CreateOutputFile(c->partPath.c_str());
  if (!c->out) return Failed(c, kWritingOutput, IMAGE_SYSTEM_ERROR, "", StreamWriteError());
  c->partMade = true;
  if (c->request->outFormat != FORMAT_RVZ) return CONVERT_DONE;
  ImageError error;
  c->writer = StartRvzWriter(c->out, c->result->input.discBytes, c->request->settings, &error);
  return c->writer ? CONVERT_DONE : Failed(c, kWritingOutput, error);
}

static ConvertEnd WriteOutput(Conversion* c, const uint8_t* bytes, uint32_t length) {
  ImageError error;
  if (c->writer) return WriteRvz(c->writer, bytes, length, &error) ? CONVERT_DONE : Failed(c, kWritingOutput, error);
  fwrite(bytes, 1, length, c->out);  // the count says less than the error indicator
  return ferror(c->out) ? Failed(c, kWritingOutput, IMAGE_SYSTEM_ERROR, "", StreamWriteError()) : CONVERT_DONE;
}

// The RVZ's tables and head, then the whole file forced to the disk and closed.
static ConvertEnd FinishOutput(Conversion* c) {
  ImageError error;
  RvzWriter* writer = c->writer;
  c->writer = nullptr;  // FinishRvzWriter frees it either way
  if (writer && !FinishRvzWriter(writer, &error)) return Failed(c, kWritingOutput, error);
  if (c->request->reportProgress) ReportWritingToDisk();
  FILE* out = c->out;
  c->out = nullptr;
  bool onDisk = ForceToDisk(out);
  SystemError why = onDisk ? 0 : StreamWriteError();
  if (fclose(out) != 0 && onDisk) {
    onDisk = false;
    why = StreamWriteError();
  }
  return onDisk ? CONVERT_DONE : Failed(c, kForcingToDisk, IMAGE_SYSTEM_ERROR, "", why);
}

// The first pass: the input read from start to end, hashed (unless its checksums are known) and
// written into the temporary file.
static ConvertEnd Convert(Conversion* c) {
  const uint64_t discBytes = c->result->input.discBytes;
  if (!c->request->expected) {
    c->hashing = StartHashPipeline(kSlotBytes, kSlots);
    if (!c->hashing) return Failed(c, kReadingInput, IMAGE_NO_MEMORY, "not enough memory");
  } else {
    c->buffer = (uint8_t*)malloc(kSlotBytes);
    if (!c->buffer) return Failed(c, kReadingInput, IMAGE_NO_MEMORY, "not enough memory");
  }
  uint64_t done = 0;
  for (;;) {
    if (StopAsked(c)) return CONVERT_STOPPED;
    uint8_t* bytes = c->hashing ? HashSlot(c->hashing) : c->buffer;
    uint32_t got = 0;
    ImageError error;
    if (!ReadDiscImage(c->input, bytes, kSlotBytes, &got, &error)) return Failed(c, kReadingInput, error);
    if (got == 0) break;
    if (done == 0) {
      if (CheckDisc(c, bytes, got) != CONVERT_DONE || StartOutput(c) != CONVERT_DONE) return CONVERT_FAILED;
    }
    // Handed to the hashing threads first: they hash the slot while the writer takes it.
    if (c->hashing) HashSlotFilled(c->hashing, got);
    if (WriteOutput(c, bytes, got) != CONVERT_DONE) return CONVERT_FAILED;
    done += got;
    Progress(c, done);
  }
  if (done == 0) return CheckDisc(c, nullptr, 0);
  if (done != discBytes) return Failed(c, kReadingInput, IMAGE_DAMAGED, "the disc ended before its size");
  if (FinishOutput(c) != CONVERT_DONE) return CONVERT_FAILED;
  if (c->request->expected) {
    c->inputSums = *c->request->expected;
    return CONVERT_DONE;
  }
  HashPipeline* hashing = c->hashing;
  c->hashing = nullptr;
  if (!FinishHashPipeline(hashing, &c->inputSums))
    return Failed(c, kReadingInput, IMAGE_SYSTEM_ERROR, "the system could not compute its checksums");
  return CONVERT_DONE;
}

static bool SameSums(const DiscChecksums& a, const DiscChecksums& b) {
  return a.crc32 == b.crc32 && memcmp(a.md5, b.md5, sizeof a.md5) == 0 && memcmp(a.sha1, b.sha1, sizeof a.sha1) == 0;
}

// The second pass: the temporary file read through the reader, as any later reader will, and its
// disc's checksums compared with the input's.
static ConvertEnd ReadBack(Conversion* c) {
  const uint64_t discBytes = c->result->input.discBytes;
  ImageInfo info;
  ImageError error;
  c->back = OpenDiscImage(c->partPath.c_str(), true, &info, &error);
  if (!c->back) return Failed(c, kReadingBack, error);
  c->hashing = StartHashPipeline(kSlotBytes, kSlots);
  if (!c->hashing) return Failed(c, kReadingBack, IMAGE_NO_MEMORY, "not enough memory");
  uint64_t done = 0;
  for (;;) {
    if (StopAsked(c)) return CONVERT_STOPPED;
    uint8_t* slot = HashSlot(c->hashing);
    uint32_t got = 0;
    if (!ReadDiscImage(c->back, slot, kSlotBytes, &got, &error)) return Failed(c, kReadingBack, error);
    if (got == 0) break;
    HashSlotFilled(c->hashing, got);
    done += got;
    Progress(c, discBytes + done);
  }
  CloseDiscImage(c->back);
  c->back = nullptr;
  HashPipeline* hashing = c->hashing;
  c->hashing = nullptr;
  if (!FinishHashPipeline(hashing, &c->result->sums))
    return Failed(c, kReadingBack, IMAGE_SYSTEM_ERROR, "the system could not compute its checksums");
  if (done != discBytes || info.discBytes != discBytes || !SameSums(c->result->sums, c->inputSums))
    return Failed(c, kReadingBack, IMAGE_DAMAGED, "its checksums differ from the input's");
  c->result->outBytes = info.fileBytes;
  return CONVERT_DONE;
}

// Lets go of everything still held, in the order it was taken; the temporary file goes unless it
// became the target.
static void Release(Conversion* c, bool keepPart) {
  CloseDiscImage(c->back);
  AbandonHashPipeline(c->hashing);
  free(c->buffer);
  AbandonRvzWriter(c->writer);
  if (c->out) fclose(c->out);
  CloseDiscImage(c->input);
  if (c->partMade && !keepPart) RemoveFile(c->partPath.c_str());
}

static bool SameFile(const char* a, const char* b) {
  char fullA[PATH_BYTES], fullB[PATH_BYTES];
  if (!FullPath(a, fullA, sizeof fullA) || !FullPath(b, fullB, sizeof fullB)) return SameFileName(a, b);
  return SameFileName(fullA, fullB);
}

static ConvertEnd ConvertAndCheck(Conversion* c) {
  const ConvertRequest& request = *c->request;
  // Renaming the copy into place would replace the input.
  if (SameFile(request.inPath, request.outPath))
    return Failed(c, kWritingOutput, IMAGE_UNSUPPORTED, "the output would replace the input");
  ImageError error;
  c->input = OpenDiscImage(request.inPath, true, &c->result->input, &error);
  if (!c->input) return Failed(c, kReadingInput, error);
  ConvertEnd end = Convert(c);
  CloseDiscImage(c->input);
  c->input = nullptr;
  if (end == CONVERT_DONE) end = ReadBack(c);
  if (end != CONVERT_DONE) return end;
  SystemError why = 0;
  if (!MoveIntoPlace(c->partPath.c_str(), request.outPath, &why))
    return Failed(c, kPuttingInPlace, IMAGE_SYSTEM_ERROR, "", why);
  return CONVERT_DONE;
}

ConvertEnd ConvertImage(const ConvertRequest& request, ConvertResult* result) {
  *result = ConvertResult{};
  Conversion c;
  c.request = &request;
  c.result = result;
  c.partPath = std::string(request.outPath) + ".part";
  ConvertEnd end = ConvertAndCheck(&c);
  Release(&c, end == CONVERT_DONE);
  return end;
}
