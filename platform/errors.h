// Error types raised by the platform layer and the engine; each carries the text shown to the user.
#pragma once

#include <stdexcept>
#include <string>

namespace redumiro {

// Base of every expected failure. what() is the message the error box shows, as is.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A text that is not a whole number or a Boolean ("'%s' is not a valid integer value").
class EConvertError : public Exception { using Exception::Exception; };

// libjpeg stopped with an error: a plain Spanish sentence, then "(JPEG error #<message number>)"
// (jpeg_messages.h). Code 0 for refusals of the program's own (too little data, too many scans).
class EJPEGError : public Exception {
public:
    EJPEGError(int code, const std::string& message) : Exception(message), code_(code) {}
    int Code() const { return code_; }
private:
    int code_;
};

// A picture or matrix that cannot be allocated: "No hay memoria suficiente".
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("No hay memoria suficiente") {}
protected:
    explicit EOutOfMemory(const std::string& message) : Exception(message) {}
};

// A picture refused for its size alone, whatever memory is free:
// "La foto es demasiado grande: <width> x <height> píxeles".
class EPictureTooLarge : public EOutOfMemory {
public:
    EPictureTooLarge(int width, int height)
        : EOutOfMemory("La foto es demasiado grande: " + std::to_string(width) + " x " + std::to_string(height) +
                       " píxeles") {}
};

// Floating-point faults, raised instead of producing infinities or NaNs.
class EZeroDivide : public Exception {
public:
    EZeroDivide() : Exception("Floating point division by zero") {}
};
class EInvalidOp : public Exception {
public:
    EInvalidOp() : Exception("Invalid floating point operation") {}
};
class EOverflow : public Exception {
public:
    EOverflow() : Exception("Floating point overflow") {}
};

// File and folder failures (open, read, write, create); the message names the path and the cause.
class EInOutError : public Exception { using Exception::Exception; };

// A component name that is not a valid identifier or is already taken among its siblings.
class EComponentError : public Exception { using Exception::Exception; };

} // namespace redumiro
