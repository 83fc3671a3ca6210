#pragma once

// The price arithmetic moved to pricing/; this name stays for the search
// code that still includes it by its old place.
#include <pricing/fiyat.h>
