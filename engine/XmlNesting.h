// How deep a text's XML may nest before TinyXML reads it. The parser
// recurses once per element level, so a document nested tens of thousands
// deep would exhaust the stack; LoadXmlDocument asks for this bound first.
#pragma once

// An upper bound of the element depth TinyXML reaches on the text (up to its
// first zero byte): never below it, and equal to it for plain XML. Above the
// limit the result is limit + 1. Null gives 0.
int XmlNestingBound(const char* text, int limit);
