// Phrases used as print formats. A translation comes from the GUI block,
// which any process can write: before its text drives a printf it must ask
// for exactly the arguments the caller passes, which are those of the
// built-in English text of the same id.
#pragma once

namespace l4619::gui {

// The built-in English text of a phrase id (guiPhrases), or nullptr.
const char *builtin_phrase(int phraseId) noexcept;

// True when both texts hold the same conversion specifications in the same
// order (flags, width, precision and length included; "%%" is no
// conversion), and every one is one printf reads a plain argument for:
// positional arguments and "%n" never pass.
bool same_conversions(const char *text, const char *reference) noexcept;

// The format to print a looked-up phrase with: the phrase itself when its
// conversions are those of the built-in text of phraseId, else that built-in
// text; "" when there is neither a matching phrase nor a built-in text.
// An empty phrase (not in the dictionary) stays empty.
const char *checked_format(int phraseId, const char *phrase) noexcept;

}  // namespace l4619::gui
