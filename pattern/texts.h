// The program's four texts, stored back to back as the DOS print service takes them: each ends in
// '$', and every line break is a line feed followed by a carriage return.
#pragma once

#include <array>
#include <cstddef>

namespace pattern {

namespace texts {

inline constexpr char kTitleBox[] =
    ".----------------------------------------------.\n\r"
    "| Vux Prismo-Glimmerwheel by Moonquill [vux]   |\n\r"
    "|----------------------------------------------|\n\r"
    "| Press the left mouse button to continue...   |\n\r"
    "| Left mouse changes the picture               |\n\r"
    "| Moving the mouse changes the characteristics |\n\r"
    "| Right+Left mouse exits                       |\n\r"
    "`----------------------------------------------'\n\r"
    "\n\r$";

inline constexpr char kRequirements[] =
    "You must have a ms-compatible mouse, a VGA (or above), \n\r"
    "and a 386 (or above) to run this program.\n\r"
    "Do you have a mouse, 386 (or above),and a VGA?\n\r"
    "(Press N if you are from the stone-age...)\n\r"
    "\n\r$";

inline constexpr char kOkay[] =
    "\n\r"
    "Okay. Press left mouse to continue, move it and watch....\n\r"
    "(You will want to look for hot-spots in the designs.)\n\r$";

inline constexpr char kRefusal[] = "\n\rYou suck. :)  Goodbye.\n\r$";

// Lengths without the '$' (and without the literal's closing NUL).
inline constexpr std::size_t kTitleBoxLength = sizeof kTitleBox - 2;
inline constexpr std::size_t kRequirementsLength = sizeof kRequirements - 2;
inline constexpr std::size_t kOkayLength = sizeof kOkay - 2;
inline constexpr std::size_t kRefusalLength = sizeof kRefusal - 2;
static_assert(kTitleBoxLength == 402 && kRequirementsLength == 194 && kOkayLength == 116 &&
              kRefusalLength == 26);

inline constexpr std::size_t kImageSize =
    kTitleBoxLength + kRequirementsLength + kOkayLength + kRefusalLength + 4;
static_assert(kImageSize == 742);

consteval std::array<char, kImageSize> Join() {
  std::array<char, kImageSize> image{};
  std::size_t at = 0;
  for (const char* text : {kTitleBox, kRequirements, kOkay, kRefusal})
    for (const char* c = text; *c != '\0'; ++c) image[at++] = *c;
  return image;
}

}  // namespace texts

// The texts as the program image holds them.
inline constexpr std::array<char, texts::kImageSize> TextImage = texts::Join();

inline constexpr const char* TitleBoxText = TextImage.data();
inline constexpr const char* RequirementsText = TitleBoxText + texts::kTitleBoxLength + 1;
inline constexpr const char* OkayText = RequirementsText + texts::kRequirementsLength + 1;
inline constexpr const char* RefusalText = OkayText + texts::kOkayLength + 1;

}  // namespace pattern
