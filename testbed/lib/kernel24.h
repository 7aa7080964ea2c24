// The handset's kernel is a 2.4 kernel, the sandbox's is the host's: where a
// test needs a kernel file in the older layout, this puts one over the
// host's for as long as the object lives (a bind mount, seen only inside
// the sandbox's mount namespace).
#pragma once

#include <string>

namespace testbed {

class KernelFile {
  public:
    // content in place of the file at path ("/proc/meminfo").
    KernelFile(std::string path, const std::string &content);
    ~KernelFile();
    KernelFile(const KernelFile &) = delete;
    KernelFile &operator=(const KernelFile &) = delete;

  private:
    std::string path_, copy_;
};

// A 2.4 kernel's /proc/meminfo: the titles, the "Mem:" line of byte figures,
// then the swap line and the kB lines that follow them.
std::string meminfo24(unsigned total, unsigned used, unsigned free, unsigned shared,
                      unsigned buffers, unsigned cached);

}  // namespace testbed
