// The columns of the comma-separated exchange file: one table names them,
// orders the export's columns and tells the reader what each holds. A
// name's index is its column type.
#pragma once

#include <cstddef>
#include <string_view>

namespace l4619::directory {

// Each value is the row of its name in gDir_CSV_Names, so a column added, removed or moved here
// needs the same change in the table. All values after it shift by one, and with them the order of
// the exported columns.
enum CsvColumn : int {
    kCsvUnknown = 0,
    kCsvUuid,
    kCsvTitle,
    kCsvFirstName,
    kCsvMiddleName,
    kCsvLastName,
    kCsvSuffix,
    kCsvNickname,
    kCsvCompany,
    kCsvJobTitle,
    kCsvBusinessStreet,  // 10 .. 14: the business address
    kCsvBusinessCity,
    kCsvBusinessState,
    kCsvBusinessPostalCode,
    kCsvBusinessCountry,
    kCsvHomeStreet,  // 15 .. 19: the home address
    kCsvHomeCity,
    kCsvHomeState,
    kCsvHomePostalCode,
    kCsvHomeCountry,
    // From here phones and speed dials alternate, each speed dial one above its phone: 20 and 21
    // for home, up to 28 and 29 for other. A new pair should keep that spacing.
    kCsvHomePhone,
    kCsvHomeSpeedDial,
    kCsvBusinessPhone,
    kCsvBusinessSpeedDial,
    kCsvMobilePhone,
    kCsvMobileSpeedDial,
    kCsvBusinessFax,
    kCsvFaxSpeedDial,
    kCsvOtherPhone,
    kCsvOtherSpeedDial,
    // Stands outside the pairs: 30 has no speed dial column after it, and 31 is already the e-mail
    // address.
    kCsvPrimaryPhone,
    kCsvEmail,
    kCsvIm,       // the last column of the export
    kCsvKeyName,  // 33 .. 37: keyed fields, only ever read
    kCsvKeyWork,
    kCsvKeyHome,
    kCsvKeyCell,
    kCsvKeyEmail,
    // Its value, 38, is also the number of names before the empty one. It has to stay last,
    // because the table's size is worked out from it.
    kCsvEnd  // the empty name that ends the table
};

// There are kCsvEnd + 1 rows, 39 with the empty one. A name may have at most 31 characters, to
// leave room for its terminating null. A name too many doesn't compile, but one too few just
// leaves empty rows at the end, which is why the assertions below are needed. The spelling, with
// its colons, hyphens and the underscore in "C_Num:", is the file's format and not just a label.
inline constexpr char gDir_CSV_Names[kCsvEnd + 1][32] = {"Unknown",
                                                         "UUID",
                                                         "Title",
                                                         "First Name",
                                                         "Middle Name",
                                                         "Last Name",
                                                         "Suffix",
                                                         "Nickname",
                                                         "Company",
                                                         "Job Title",
                                                         "Business Street",
                                                         "Business City",
                                                         "Business State",
                                                         "Business Postal Code",
                                                         "Business Country",
                                                         "Home Street",
                                                         "Home City",
                                                         "Home State",
                                                         "Home Postal Code",
                                                         "Home Country",
                                                         "Home Phone",
                                                         "Home Speed Dial",
                                                         "Business Phone",
                                                         "Business Speed Dial",
                                                         "Mobile Phone",
                                                         "Mobile Speed Dial",
                                                         "Business Fax",
                                                         "Fax Speed Dial",
                                                         "Other Phone",
                                                         "Other Speed Dial",
                                                         "Primary Phone",
                                                         "E-mail Address",
                                                         "IM Address",
                                                         "Name:",
                                                         "O-Num:",
                                                         "H-Num:",
                                                         "C_Num:",
                                                         "eMail:",
                                                         ""};

// The enumeration and the table must not drift apart.
constexpr bool named(int type, std::string_view name) {
    // The string_view makes this compare characters up to the null; comparing the arrays directly
    // would compare addresses. In a static_assert, a type outside the table fails to compile.
    return std::string_view(gDir_CSV_Names[type]) == name;
}
// Pins the last exported column and the table's end. A column put in before the IM address makes
// kCsvIm 33 and stops the build here until the numbers, and those in the comments above, are
// looked at again.
static_assert(kCsvIm == 32 && kCsvEnd == 38);
// Samples the start of the main groups and the end of the table. If "Title" were missing from the
// table, "Business Street" would sit in row 9 and the check of row 10 would fail. The order within
// a group is not sampled: City and State swapped on one side only would still compile, so keep
// those in step by hand.
static_assert(named(kCsvUuid, "UUID") && named(kCsvBusinessStreet, "Business Street") &&
              named(kCsvHomeStreet, "Home Street") && named(kCsvHomePhone, "Home Phone") &&
              named(kCsvPrimaryPhone, "Primary Phone") && named(kCsvIm, "IM Address") &&
              named(kCsvKeyName, "Name:") && named(kCsvKeyEmail, "eMail:") && named(kCsvEnd, ""));

}  // namespace l4619::directory
