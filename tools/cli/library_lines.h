#pragma once

// What the libraries write to standard error themselves, past any log
// callback (x264 when an allocation fails, on whatever thread it fails;
// Mesa's loader when it cannot load a driver), is kept from the terminal:
// while the lines are held, standard error is a pipe that a thread of its
// own reads, keeping the last line for the tool's one-line error, and the
// tool's own messages go to the standard error it was started with
// (messages()). Hold and release them on the drawing thread.

#include <cstdio>
#include <string>

// Turns standard error into the pipe. False with the reason in error; then
// standard error is as it was.
bool holdLibraryLines(std::string& error);

// Puts standard error back, reads what is left in the pipe and ends the
// thread; returns the last line a library wrote ("x264: malloc of size
// 16386 failed"), or "" (and "" when the lines are not held).
std::string releaseLibraryLines();

// The stream for the tool's own messages: the standard error it was
// started with, whether or not the lines are held now.
std::FILE* messages();
