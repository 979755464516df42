// What an output's name says it holds: the format its ending names, so that a name that promises
// another format than the one written (a WAV file called s.mp3, a PNG called s.jpg) is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// What an output writes.
enum class OutputKind { kPng, kWav, kText, kMp4, kMkv, kGif };

// The kind a name's ending stands for among those written here (.png, .wav, .txt, .mp4, .mkv,
// .gif, in any case); nullopt for any other ending or none.
std::optional<OutputKind> kind_named_by(std::string_view path);

// What the ending of `path` names, when it names a format of pictures, sound, video or text that
// is not `kind`: "a JPEG picture" for .jpg; "" when the ending fits, or names nothing known
// (no ending, .bin, /dev/stdout).
std::string other_format_named(std::string_view path, OutputKind kind);

// How a kind's file is called in messages, with its ending: "a PNG picture (.png)".
std::string kind_description(OutputKind kind);

}  // namespace host
