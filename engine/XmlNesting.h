// How deep a text's XML nests when TinyXML reads it. The parser recurses
// once per element level, so a document nested tens of thousands deep would
// exhaust the stack; LoadXmlDocument asks for the depth first.
#pragma once

// The element depth TinyXML reaches on the text (up to its first zero byte,
// read as LoadXmlDocument hands it over, with zeros after it): the depth of
// the deepest element the parser starts before it ends or stops at an
// error. Above the limit the result is limit + 1. Null gives 0. Linear in
// the text.
int XmlNestingBound(const char* text, int limit);
