// A library that carries nothing but its version record.
