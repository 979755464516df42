#include "host/video_module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "host/about.h"
#include "host/text.h"
#include "host/video_encoder.h"

namespace host {

namespace {

constexpr const char* kModule = "vux-video.so";

// A test build's own place for the module, where its test programs are not beside it.
std::string& module_for_tests() {
  static std::string path;
  return path;
}

// Whether a folder may hold code this program runs: it and the folders above it belong to root
// or to this user and are not writable by everyone, unless sticky (as /tmp is: the name in it is
// still only its owner's). Otherwise another user could put a library there.
bool trusted_folder(std::string dir, std::string& why) {
  for (;;) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
      why = shown_path(dir) + ": " + std::strerror(errno);
      return false;
    }
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
      why = shown_path(dir) + " belongs to another user";
      return false;
    }
    if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX)) {
      why = shown_path(dir) + " is writable by everyone";
      return false;
    }
    if (dir == "/") return true;
    const size_t slash = dir.rfind('/');
    dir = slash == 0 ? "/" : dir.substr(0, slash);
  }
}

// The whole file behind `fd`, or nullopt.
std::optional<std::vector<char>> read_whole(int fd, off_t size) {
  std::vector<char> bytes(static_cast<size_t>(size));
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n =
        ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<size_t>(n);
  }
  return bytes;
}

// Whether `count` records of `each` bytes at `offset` lie inside a file of `size` bytes.
bool inside(uint64_t offset, uint64_t count, uint64_t each, uint64_t size) {
  return offset <= size && each != 0 && count <= (size - offset) / each;
}

// The ELF header of this program itself, which a module must match (class, byte order, machine).
std::optional<ElfW(Ehdr)> own_header() {
  const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ElfW(Ehdr) h{};
  const bool read = ::pread(fd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h);
  ::close(fd);
  if (!read) return std::nullopt;
  return h;
}

// What is wrong with a module's file, judged before the loader sees it: a file cut short or
// damaged in its headers would crash the loader (a bus error, an assertion), so its headers and
// every part they place are checked against the file's size; and its version symbol must be this
// program's. "" when it looks whole and right.
std::string damage_in(const std::vector<char>& file) {
  const uint64_t size = file.size();
  ElfW(Ehdr) h{};
  if (size < sizeof h) return "it is cut short";
  std::memcpy(&h, file.data(), sizeof h);
  const std::optional<ElfW(Ehdr)> own = own_header();
  if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0) return "it is no library";
  if (own && (h.e_ident[EI_CLASS] != own->e_ident[EI_CLASS] ||
              h.e_ident[EI_DATA] != own->e_ident[EI_DATA] || h.e_machine != own->e_machine)) {
    return "it is for another kind of computer";
  }
  if (h.e_type != ET_DYN || h.e_phentsize != sizeof(ElfW(Phdr)) ||
      h.e_shentsize != sizeof(ElfW(Shdr))) {
    return "it is no library";
  }
  if (!inside(h.e_phoff, h.e_phnum, sizeof(ElfW(Phdr)), size) ||
      !inside(h.e_shoff, h.e_shnum, sizeof(ElfW(Shdr)), size)) {
    return "it is cut short or damaged";
  }
  std::vector<ElfW(Phdr)> ph(h.e_phnum);
  std::memcpy(ph.data(), file.data() + h.e_phoff, ph.size() * sizeof(ElfW(Phdr)));
  for (const ElfW(Phdr) & p : ph) {
    if (p.p_type == PT_LOAD && !inside(p.p_offset, p.p_filesz, 1, size)) {
      return "it is cut short or damaged";
    }
  }
  std::vector<ElfW(Shdr)> sh(h.e_shnum);
  std::memcpy(sh.data(), file.data() + h.e_shoff, sh.size() * sizeof(ElfW(Shdr)));
  for (const ElfW(Shdr) & s : sh) {
    if (s.sh_type != SHT_NOBITS && !inside(s.sh_offset, s.sh_size, 1, size)) {
      return "it is cut short or damaged";
    }
  }
  // The version symbol, through the dynamic symbol table and its names.
  for (const ElfW(Shdr) & symbols : sh) {
    if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= sh.size()) continue;
    const ElfW(Shdr)& names = sh[symbols.sh_link];
    for (uint64_t at = 0; at + sizeof(ElfW(Sym)) <= symbols.sh_size; at += sizeof(ElfW(Sym))) {
      ElfW(Sym) sym{};
      std::memcpy(&sym, file.data() + symbols.sh_offset + at, sizeof sym);
      const size_t name_len = std::strlen(VUX_VIDEO_VERSION_SYMBOL) + 1;
      if (sym.st_name >= names.sh_size || names.sh_size - sym.st_name < name_len ||
          std::memcmp(file.data() + names.sh_offset + sym.st_name, VUX_VIDEO_VERSION_SYMBOL,
                      name_len) != 0) {
        continue;
      }
      if (sym.st_shndx == SHN_UNDEF || sym.st_shndx >= sh.size()) break;
      const ElfW(Shdr)& in = sh[sym.st_shndx];
      if (sym.st_value < in.sh_addr || sym.st_value - in.sh_addr >= in.sh_size ||
          in.sh_type == SHT_NOBITS) {
        break;
      }
      const uint64_t offset = in.sh_offset + (sym.st_value - in.sh_addr);
      const size_t room = static_cast<size_t>(in.sh_offset + in.sh_size - offset);
      const std::string version(file.data() + offset, ::strnlen(file.data() + offset, room));
      if (version == VUX_VIDEO_VERSION) return "";
      return "it is of another version (" + shown(version, 40) + ", not " VUX_VIDEO_VERSION ")";
    }
  }
  return "it has no version";
}

// The module at `place`, if it is there: opened first and judged by what was opened, so that what
// is loaded is what was checked. nullopt when there is nothing at `place`.
std::optional<NewVideoEncoder> load_module(const std::string& place, std::string& why) {
  const int fd = ::open(place.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    why = "cannot open " + shown_path(place) + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  std::string folder_why;
  const std::string folder = place.substr(0, place.rfind('/'));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = shown_path(place) + " is not a file";
  } else if ((st.st_uid != 0 && st.st_uid != ::geteuid()) || (st.st_mode & S_IWOTH)) {
    why = shown_path(place) + " may have been changed by another user: not loaded";
  } else if (!trusted_folder(folder.empty() ? "/" : folder, folder_why)) {
    why = shown_path(place) + " not loaded: " + folder_why;
  } else if (const auto bytes = read_whole(fd, st.st_size); !bytes) {
    why = "cannot read " + shown_path(place) + ": " + std::strerror(errno ? errno : EIO);
  } else if (const std::string damage = damage_in(*bytes); !damage.empty()) {
    why = shown_path(place) + " not loaded: " + damage;
  }
  if (!why.empty()) {
    ::close(fd);
    return nullptr;
  }
  void* module = ::dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), RTLD_NOW | RTLD_LOCAL);
  ::close(fd);
  if (!module) {
    why = std::string("cannot load the video encoder: ") + ::dlerror();
    return nullptr;
  }
  auto entry = reinterpret_cast<NewVideoEncoder>(::dlsym(module, VUX_VIDEO_ENCODER_ENTRY));
  if (!entry) why = shown_path(place) + " is no video encoder";
  return entry;
}

}  // namespace

void use_video_module_for_tests(const std::string& path) {
  module_for_tests() = path;
}

NewVideoEncoder video_encoder_entry(std::string& why) {
  static std::once_flag once;
  static NewVideoEncoder entry = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    std::vector<std::string> places;
    if (!module_for_tests().empty()) places.push_back(module_for_tests());
    if (const std::string dir = program_folder(); !dir.empty()) {
      places.push_back(dir + kModule);
      places.push_back(dir + VUX_VIDEO_MODULE_RELDIR "/" + kModule);
    }
    for (const std::string& place : places) {
      if (const std::optional<NewVideoEncoder> found = load_module(place, failure)) {
        entry = *found;
        return;
      }
    }
    failure = std::string("no video encoder (") + kModule + " beside the program or in " +
              VUX_VIDEO_MODULE_RELDIR + " from it)";
  });
  why = failure;
  return entry;
}

}  // namespace host
