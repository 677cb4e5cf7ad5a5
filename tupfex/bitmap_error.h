#pragma once

#include <stdexcept>

namespace tupfex {

// A bitmap that cannot be read or written; what() says which file and why.
class BitmapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tupfex
