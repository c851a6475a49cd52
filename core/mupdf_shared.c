/* The shared copy of MuPDF's archives for the build tree's test and helper
   programs; the archives bring every symbol, this file only gives the library a
   source of its own. */
int tw_mupdf_shared_marker;
