// The program's icon resources by name, as a resource script lists them. The table ends with
// an entry whose Name is nullptr, and every Xpm is a complete XPM 3 array for ParseXpm.
#pragma once

struct IconResource {
  const char* Name;
  const char* const* Xpm;
};

extern const IconResource IconResources[];

// The XPM array of the resource called `name`, matched without regard to case as resource
// names are; nullptr when there is no such resource.
const char* const* FindIconResource(const char* name);
