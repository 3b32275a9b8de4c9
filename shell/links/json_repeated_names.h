// Whether a JSON text names one member twice in one object. The local
// server's frames never do; Qt 5's JSON reader keeps the last of the two
// and loses the memory of an earlier object or array value, so a peer that
// repeats a name could grow the tool without end. The links refuse such a
// frame before Qt reads it.
#pragma once
#include <QByteArray>

// true when some object of text (UTF-8) has two members of one name, names
// compared as the reader compares them (after their escapes are decoded).
// A text that is no JSON may give either answer: the reader refuses it.
bool JsonHasRepeatedName(const QByteArray& text);
