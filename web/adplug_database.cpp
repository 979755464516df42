// AdPlug's song database, which its players consult for song lengths: none in this build.
#include <adplug/adplug.h>

CAdPlugDatabase* CAdPlug::database = nullptr;
