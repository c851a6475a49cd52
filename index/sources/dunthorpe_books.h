#pragma once

// The Dunthorpe source publishes one CSV file per book without a header row, and
// the file itself does not say how many columns it has: most books carry a book
// column between title and sheet, a few do not. This table is that knowledge, kept
// with the program; a raw file whose book is missing here cannot be read.

#include <array>
#include <string_view>

namespace dunthorpe_books {

struct BookColumns {
    std::u16string_view name; // the book name: the raw file's name without ".csv"
    int columns;              // 3: title, book, sheet; 2: title, sheet
};

inline constexpr std::array<BookColumns, 25> column_table = {{
    {u"Alder Creek Fakebook", 3},      {u"Ashgrove Real Book", 3},
    {u"Baywater Standards", 3},        {u"Blackthorn Jazz Book", 3},
    {u"Briar Lane Songbook", 3},       {u"Cedar Hollow Fake Book", 3},
    {u"Copperfield Ragtime Folio", 3}, {u"Driftwood Lead Sheets", 3},
    {u"Elmstead Swing Book", 3},       {u"Fernleigh Ballads", 3},
    {u"Foxglove Jazz Standards", 3},   {u"Glenmoor Fakebook Vol 1", 3},
    {u"Glenmoor Fakebook Vol 2", 3},   {u"Hawthorn Real Book", 3},
    {u"Ironbridge Blues Book", 3},     {u"Juniper Latin Book", 3},
    {u"Kestrel Big Band Book", 3},     {u"Larkspur Vocal Book", 3},
    {u"Millbrook Dixieland Book", 3},  {u"Northgate Bebop Book", 3},
    {u"Oakhurst Pocket Book", 2},      {u"Pinecrest Hymnal", 2},
    {u"Quarry Road Tunes", 2},         {u"Rosemead Waltzes", 2},
    {u"Sandpiper Show Tunes", 2},
}};

// The column count of a book, or 0 when the table does not know the book.
constexpr int columns_of(std::u16string_view book)
{
    for (const BookColumns &entry : column_table) {
        if (entry.name == book)
            return entry.columns;
    }
    return 0;
}

} // namespace dunthorpe_books
