#pragma once
// A regular file mapped into memory as it stands: a large page is read without new memory,
// without zeroing and without a copy (the system's file cache holds it already).
//
// The mapping is private: writes change only this process's view. A file cut short by
// another program while it is mapped reads as zero bytes past its new end, instead of the
// bus error such a read raises otherwise.
#include <cstddef>

#include "platform/error.h"

namespace platform {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the first `size` bytes of the open file; false with *error (kSystem, errno and the
    // system's own text; may be null) when the system refuses, the mapping left empty. The
    // descriptor may be closed afterwards.
    [[nodiscard]] bool Map(int fd, std::size_t size, Error* error);

    char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    void Unmap();

    char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace platform
