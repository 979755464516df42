// A module where it lies in memory, read as AdPlug reads a file (for tests and benchmarks that
// drive AdPlug's player directly). The stream does not copy it.
#pragma once

#include <adplug/fprovide.h>
#include <binstr.h>

#include <cstdint>
#include <optional>
#include <string>

namespace testing_pc {

class ModuleInMemory : public CFileProvider {
 public:
  ModuleInMemory() = default;
  ModuleInMemory(const uint8_t* data, unsigned long size) : data_(data), size_(size) {}
  void set(const uint8_t* data, unsigned long size) {
    data_ = data;
    size_ = size;
  }
  binistream* open(std::string) const override {
    stream_.emplace(const_cast<uint8_t*>(data_), size_);
    stream_->setFlag(binio::BigEndian, false);
    stream_->setFlag(binio::FloatIEEE);
    return &*stream_;
  }
  void close(binistream* f) const override {
    if (f) stream_.reset();
  }

 private:
  const uint8_t* data_ = nullptr;
  unsigned long size_ = 0;
  mutable std::optional<binisstream> stream_;
};

}  // namespace testing_pc
