#pragma once

#include <cstddef>

class QString;

// One recognised command-line option.
struct CommandLineOption {
    const char* optionStr;      // the literal to match, e.g. "--logging"
    bool*       optionFound;    // set when the option is present
    QString*    optionArg;      // receives the text after "option:"; may be null
};

// Fills the found flags and arguments of prgOpts from argv[1..argc-1].
// An argument "option:text" finds the option and gives it "text"; an argument
// equal to the option finds it without text. Every option is tried against
// every argument; unmatched arguments are ignored and argv is left unchanged.
void parseCommandLineOptions(int argc, char* argv[], CommandLineOption* prgOpts, size_t cOpts);

// The graphics switches main looks for before the application object exists.
enum class GraphicsSwitch {
    None,
    Angle,          // "-angle": OpenGL ES rendering
    SoftwareRaster, // "-swrast": software OpenGL
};

// The first of "-angle" and "-swrast" in argv[0..argc-1] (the program path
// included); only that one takes effect.
GraphicsSwitch findGraphicsSwitch(int argc, char* argv[]);
