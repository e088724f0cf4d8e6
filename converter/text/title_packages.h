#pragma once
// The title-block packages: authblk's authors with their affiliations under them.

#include <optional>
#include <string>

// Notes a package of this group being loaded; false for other packages.
bool SetTitlePackage(const std::string& package, const std::optional<std::string>& options);
// Whether authblk collects the authors.
bool AuthblkActive();
// authblk's \author[marks]{name}.
void AuthblkAuthor(const std::optional<std::string>& marks, const std::string& name);
// authblk's \affil[mark]{text}.
void AuthblkAffiliation(const std::optional<std::string>& mark, const std::string& text);
// The author lines of the title block as LaTeX text: the names with their marks,
// then each affiliation on a line of its own; none when no author was given.
std::optional<std::string> AuthblkBlock();
void ResetTitlePackages();  // for tests
// \Authsep (0), \Authand (1), \Authands (2): the words between the names.
void CmdAuthblkWord(int code);
// The appendix package's appendices environment: the units in it are lettered.
void CmdAppendices(int code);
// \appendixpage: the heading "Appendices" before them.
void CmdAppendixPage(int code);
// subfiles' \subfile{name}: the body of the file's document environment, read where
// the command stands; a missing file is warned about and skipped.
void CmdSubfile(int code);
// titling's \pretitle{...} and its kin: the look of the block, read and dropped.
void CmdTitlingHook(int code);
