#include "host/output_names.h"

#include <array>
#include <cctype>

namespace host {

namespace {

struct Ending {
  std::string_view ending;
  std::string_view what;  // as messages name the format
  std::optional<OutputKind> kind;
};

// The endings of the formats people meet for pictures, sound, video and text. Only the first
// few are written here; the others are in the list so that a name that promises one of them is
// refused rather than given a file of another format.
constexpr std::array kEndings = {
    Ending{"png", "a PNG picture", OutputKind::kPng},
    Ending{"wav", "a WAV file", OutputKind::kWav},
    Ending{"txt", "a text file", OutputKind::kText},
    Ending{"mp4", "an MP4 video", OutputKind::kMp4},
    Ending{"mkv", "a Matroska video", OutputKind::kMkv},
    Ending{"gif", "a GIF animation", OutputKind::kGif},
    Ending{"wave", "a WAV file", OutputKind::kWav},
    Ending{"text", "a text file", OutputKind::kText},
    Ending{"jpg", "a JPEG picture", {}},
    Ending{"jpeg", "a JPEG picture", {}},
    Ending{"jpe", "a JPEG picture", {}},
    Ending{"jfif", "a JPEG picture", {}},
    Ending{"jxl", "a JPEG XL picture", {}},
    Ending{"bmp", "a BMP picture", {}},
    Ending{"tif", "a TIFF picture", {}},
    Ending{"tiff", "a TIFF picture", {}},
    Ending{"webp", "a WebP picture", {}},
    Ending{"avif", "an AVIF picture", {}},
    Ending{"heic", "a HEIF picture", {}},
    Ending{"heif", "a HEIF picture", {}},
    Ending{"ppm", "a PPM picture", {}},
    Ending{"pgm", "a PGM picture", {}},
    Ending{"pbm", "a PBM picture", {}},
    Ending{"pnm", "a PNM picture", {}},
    Ending{"tga", "a TGA picture", {}},
    Ending{"pcx", "a PCX picture", {}},
    Ending{"ico", "an icon", {}},
    Ending{"svg", "an SVG drawing", {}},
    Ending{"qoi", "a QOI picture", {}},
    Ending{"mp3", "an MP3 file", {}},
    Ending{"ogg", "an Ogg file", {}},
    Ending{"oga", "an Ogg file", {}},
    Ending{"opus", "an Opus file", {}},
    Ending{"flac", "a FLAC file", {}},
    Ending{"aac", "an AAC file", {}},
    Ending{"m4a", "an MPEG-4 sound file", {}},
    Ending{"wma", "a Windows Media sound file", {}},
    Ending{"aif", "an AIFF file", {}},
    Ending{"aiff", "an AIFF file", {}},
    Ending{"aifc", "an AIFF file", {}},
    Ending{"au", "an AU file", {}},
    Ending{"mka", "a Matroska sound file", {}},
    Ending{"mid", "a MIDI file", {}},
    Ending{"midi", "a MIDI file", {}},
    Ending{"webm", "a WebM video", {}},
    Ending{"avi", "an AVI video", {}},
    Ending{"mov", "a QuickTime video", {}},
    Ending{"ogv", "an Ogg video", {}},
    Ending{"flv", "a Flash video", {}},
    Ending{"wmv", "a Windows Media video", {}},
    Ending{"ts", "an MPEG transport stream", {}},
    Ending{"mts", "an MPEG transport stream", {}},
    Ending{"m2ts", "an MPEG transport stream", {}},
    Ending{"mpg", "an MPEG video", {}},
    Ending{"mpeg", "an MPEG video", {}},
    Ending{"3gp", "a 3GP video", {}},
    Ending{"vob", "a DVD video", {}},
    Ending{"apng", "an animated PNG", {}},
};

// The ending of the name's last part, in lower case: "" for none, and for a name that only
// begins with a dot (".wav" is a hidden file's name, not an ending).
std::string ending_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  std::string ending(name.substr(dot + 1));
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending;
}

const Ending* known_ending(std::string_view path) {
  const std::string ending = ending_of(path);
  if (ending.empty()) return nullptr;
  for (const Ending& e : kEndings) {
    if (e.ending == ending) return &e;
  }
  return nullptr;
}

}  // namespace

std::optional<OutputKind> kind_named_by(std::string_view path) {
  const Ending* e = known_ending(path);
  return e ? e->kind : std::nullopt;
}

std::string other_format_named(std::string_view path, OutputKind kind) {
  const Ending* e = known_ending(path);
  if (!e || e->kind == kind) return "";
  return std::string(e->what);
}

std::string kind_description(OutputKind kind) {
  for (const Ending& e : kEndings) {
    if (e.kind == kind) return std::string(e.what) + " (." + std::string(e.ending) + ")";
  }
  return "";
}

}  // namespace host
