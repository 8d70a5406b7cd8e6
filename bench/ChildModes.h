#pragma once

// The store's floor: the SQLite work the stand-in does for the add and
// delete commands, done straight on the database with the same statements
// and settings, and nothing else (no COM objects, no validation, no text
// conversion). vek-bench runs it as a child of its own:
//   --child sqlite-add TEXTS   one rule per line of TEXTS, as the stand-in
//                              stores the add command's rules, one commit each
//   --child sqlite-delete      every rule named with the tool's prefix
//                              removed, one commit each, after one walk
// The store is $VEK_FIREWALL_STORE. Each writes "result <rules>" on
// standard output. Returns the process's exit code.
int RunChildMode(int argc, char** argv);
