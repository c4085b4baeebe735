// How deep a text's XML nests when TinyXML reads it, and how many attributes
// its widest tag has. The parser recurses once per element level, so a
// document nested tens of thousands deep would exhaust the stack; and it
// looks up every attribute among those of its tag before it adds it, so a
// tag of a million attributes takes hours. LoadXmlDocument asks for both
// first.
#pragma once

#include <cstddef>  // Required for: size_t

// The element depth TinyXML reaches on the text (up to its first zero byte,
// read as LoadXmlDocument hands it over, with zeros after it): the depth of
// the deepest element the parser starts before it ends or stops at an
// error. Above the limit the result is limit + 1. Null gives 0. Linear in
// the text. When widestTag is given, it receives the most attributes one
// start tag read up to there holds.
int XmlNestingBound(const char* text, int limit, size_t* widestTag = nullptr);
