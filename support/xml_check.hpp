#pragma once

#include <cstdio>
#include <string_view>

namespace testing_support {

// Whether xmllint (libxml2-utils) reads `text` as a well-formed XML document.
inline bool isWellFormedXml(std::string_view text) {
  FILE* lint = ::popen("xmllint --noout - 2>/dev/null", "w");
  if (lint == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), lint) == text.size();
  return ::pclose(lint) == 0 && written;
}

}  // namespace testing_support
