#pragma once
// The OpenGL context that the web views share with the window that shows them. The web engine
// asks for it before the application object is made, and Qt then makes it while the application
// object is made, which loads the GL driver (on a machine without a graphics card a software
// renderer of some 50 MB) at start, although only the pages that show a web view draw through
// OpenGL. Registered here before the application object, the context is there for the web engine
// (so Qt makes none of its own) but is only made when the first web view is about to be made.
namespace SharedGlContext {

// Before the application object: registers the shared context, not made yet. Does nothing when a
// shared context is already registered.
void defer();

// Makes the registered context if it is not made yet and turns on context sharing, as Qt would
// have done at start; to be called before a web view is made. Does nothing after the first call,
// or when defer() was not called.
void ensureMade();

// Whether the context has been made (and the GL driver loaded); false when it was never
// registered or its making failed (a platform without OpenGL).
bool isMade();

} // namespace SharedGlContext
