/*
 * Defines the program's entry point, which creates and runs CVeskZipApp.
 */
#include "veskzip/app/VeskZipApp.h"

wxIMPLEMENT_APP(CVeskZipApp);
