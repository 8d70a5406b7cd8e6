#pragma once

// True when the process runs as a member of the built-in Administrators
// group; false otherwise, also when any step of the test fails. Writes nothing.
bool IsRunningAsAdmin();
