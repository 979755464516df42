# Where an installation puts things, as the programs find them from their own folder, so that a
# prefix moved elsewhere still works: the video module (VUX_VIDEO_MODULE_RELDIR, which host/
# compiles in) and the documentation folder with the licence and the notices (VUX_DOC_RELDIR).
# Included before host/; a build tree mirrors the documentation folder at the same place.
include(GNUInstallDirs)

# The module goes into a folder of its own in the library folder (on Debian with the prefix /usr,
# lib/<multiarch>/vux).
file(RELATIVE_PATH _module_reldir "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}/vux")
set(VUX_VIDEO_MODULE_RELDIR "${_module_reldir}" CACHE STRING
    "Where installed programs find vux-video.so, relative to their own folder")
cmake_path(SET VUX_VIDEO_MODULE_DESTINATION NORMALIZE
           "${CMAKE_INSTALL_BINDIR}/${VUX_VIDEO_MODULE_RELDIR}")

file(RELATIVE_PATH VUX_DOC_RELDIR "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_DOCDIR}")
cmake_path(SET VUX_DOC_BUILD_DIR NORMALIZE "${PROJECT_BINARY_DIR}/bin/${VUX_DOC_RELDIR}")
