#pragma once

#include <cstdint>
#include <string>

// How far a run goes and how large it draws: the rules that the capture
// tool's --frames and --size and the page's frames= and size= share, so
// that a link and a command line accept the same values on every platform.
// Messages take the caller's name for the value ("--frames", "frames").

// A positive whole number, decimal digits only, up to 2^63 - 1.
bool parsePositive(const std::string& text, std::int64_t& value);

// Largest side of a picture that a size may ask for, in pixels; a renderer
// may allow less.
constexpr int MaxSide = 1 << 20;

// WIDTHxHEIGHT in positive whole pixels, each at most MaxSide.
bool parseSize(const std::string& text, int& width, int& height);

// "NAME takes a positive whole number, not 'TEXT'", or for digits past
// parsePositive's limit "NAME TEXT is too large (at most 9223372036854775807)"
std::string wholeNumberProblem(const std::string& name, const std::string& text);
// "NAME takes WIDTHxHEIGHT in positive whole pixels, not 'TEXT'"
std::string sizeProblem(const std::string& name, const std::string& text);
