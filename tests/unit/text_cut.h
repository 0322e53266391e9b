// For the log lines written into a caller's buffer: at every buffer size the line must be a
// prefix of the whole line, cut before a UTF-8 character and never inside one, and no byte past
// the buffer may change.
#pragma once
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>

inline void ExpectCutCleanlyAtEverySize(const std::function<void(char*, size_t)>& format, const std::string& whole) {
  for (size_t size = 0; size <= whole.size() + 2; size++) {
    char buffer[512];
    ASSERT_LT(size + 8, sizeof buffer);
    memset(buffer, 'X', sizeof buffer);
    format(buffer, size);
    for (size_t i = size; i < sizeof buffer; i++) ASSERT_EQ(buffer[i], 'X') << "size " << size << ": byte " << i << " written";
    if (size == 0) continue;
    const std::string got(buffer, strnlen(buffer, size));
    ASSERT_LT(got.size(), size) << "size " << size << ": no terminating NUL";
    ASSERT_EQ(whole.compare(0, got.size(), got), 0) << "size " << size << ": \"" << got << "\"";
    if (size > whole.size()) {
      EXPECT_EQ(got, whole);
    } else {
      const unsigned char next = (unsigned char)whole[got.size()];
      EXPECT_NE(next & 0xC0, 0x80) << "size " << size << ": cut inside a character";
      EXPECT_GT(got.size() + 4, size - 1) << "size " << size << ": cut shorter than it had to be";
    }
  }
}
