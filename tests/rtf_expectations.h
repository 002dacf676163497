// The fixed rows of every RTF document, written out by hand for the tests.
#pragma once

#include <string>

namespace tarvel::testing {

inline const std::string kHeader =
    "{\\rtf1\\fbidis\\ansi\\deff0\\deflang1033\\ltrdoc{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset0 A_Randhoo;}"
    "{\\f1\\fnil\\fprq2\\fcharset2 Arial;}}\r\n"
    "\\viewkind4\\uc1\\pard\\rtlpar\\qr\\tx709\\tx1417\\tx2126\\tx2835\\tx3543\\tx4252\\tx4961\\tx5669"
    "\\tx6378\\tx7087\\tx7795\\tx8504\\lang1037\\f0\\fs24 \r\n";
inline const std::string kFooter = "\r\n\\lang1033\\f1\\par \r\n}\r\n";

// Returns the whole RTF document around records.
inline std::string RtfDocument(const std::string& records) { return kHeader + records + kFooter; }

}  // namespace tarvel::testing
