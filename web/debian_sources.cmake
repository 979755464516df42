# The libraries the browser build compiles itself, from Debian's source packages as
# web/fetch-sources.sh unpacks them (VUX_DEBIAN_SOURCES/<source package>/): AdPlug's Nuked OPL3
# emulator, libpng and zlib; for the tests also AdPlug's HSC player with libbinio. Their own code,
# so their warnings are not ours.
set(VUX_DEBIAN_SOURCES "${PROJECT_SOURCE_DIR}/build/cache/src"
    CACHE PATH "Unpacked Debian source packages (web/fetch-sources.sh)")
foreach(package adplug libbinio zlib libpng1.6)
  if(NOT EXISTS "${VUX_DEBIAN_SOURCES}/${package}")
    message(FATAL_ERROR "no ${package} sources in ${VUX_DEBIAN_SOURCES}: run web/fetch-sources.sh")
  endif()
endforeach()
set(_src "${VUX_DEBIAN_SOURCES}")
enable_language(C)
set(_inc "${PROJECT_BINARY_DIR}/debian-include")

# libbinio: its header is made by its configure script; these are the values Debian's build gives.
file(READ "${_src}/libbinio/src/binio.h.in" _binio)
foreach(pair "ENABLE_STRING;1" "ENABLE_IOSTREAM;1" "ISO_STDLIB;1" "WITH_MATH;1"
             "TYPE_INT;long long" "TYPE_FLOAT;long double")
  list(GET pair 0 _key)
  list(GET pair 1 _value)
  string(REPLACE "@${_key}@" "${_value}" _binio "${_binio}")
endforeach()
file(WRITE "${_inc}/binio.h.new" "${_binio}")
file(COPY_FILE "${_inc}/binio.h.new" "${_inc}/binio.h" ONLY_IF_DIFFERENT)
file(GLOB _binio_sources "${_src}/libbinio/src/*.cpp")

# AdPlug, included as <adplug/...> the way its installed headers are: its Nuked OPL3 emulator,
# the machine's OPL2; and for the tests, its HSC player (the reference the project's own is
# checked against) with what that stands on.
file(GLOB _adplug_headers "${_src}/adplug/src/*.h")
file(COPY ${_adplug_headers} DESTINATION "${_inc}/adplug")
add_library(vux_nukedopl STATIC "${_src}/adplug/src/nukedopl.c" "${_src}/adplug/src/nemuopl.cpp")
target_include_directories(vux_nukedopl SYSTEM PUBLIC "${_inc}" PRIVATE "${_src}/adplug/src")
target_compile_options(vux_nukedopl PRIVATE -w)

set(_player_sources hsc.cpp player.cpp fprovide.cpp debug.c)
list(TRANSFORM _player_sources PREPEND "${_src}/adplug/src/")
# The player's base class refers to AdPlug's song database, which the rest of AdPlug fills.
add_library(vux_adplug STATIC ${_player_sources} ${_binio_sources}
            "${CMAKE_CURRENT_LIST_DIR}/adplug_database.cpp")
set_target_properties(vux_adplug PROPERTIES CXX_STANDARD 14)
target_include_directories(vux_adplug SYSTEM PUBLIC "${_inc}" "${_src}/libbinio/src"
                           PRIVATE "${_src}/adplug/src")
target_compile_definitions(vux_adplug PRIVATE stricmp=strcasecmp)
target_compile_options(vux_adplug PRIVATE -w)
target_link_libraries(vux_adplug PUBLIC vux_nukedopl)

# zlib and libpng: the PNG screenshots, made as the native build's libpng makes them.
foreach(f adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr zutil)
  list(APPEND _zlib_sources "${_src}/zlib/${f}.c")
endforeach()
add_library(vux_zlib STATIC ${_zlib_sources})
target_include_directories(vux_zlib SYSTEM PUBLIC "${_src}/zlib")
target_compile_options(vux_zlib PRIVATE -w)

file(COPY_FILE "${_src}/libpng1.6/scripts/pnglibconf.h.prebuilt" "${_inc}/pnglibconf.h"
     ONLY_IF_DIFFERENT)
foreach(f png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans
          pngwio pngwrite pngwtran pngwutil)
  list(APPEND _png_sources "${_src}/libpng1.6/${f}.c")
endforeach()
add_library(vux_png STATIC ${_png_sources})
target_include_directories(vux_png SYSTEM PUBLIC "${_src}/libpng1.6" "${_inc}")
target_compile_options(vux_png PRIVATE -w)
target_link_libraries(vux_png PUBLIC vux_zlib)
