/*
 * Forward-declares Till, since a reference parameter needs no full type.
 */
#pragma once
struct Till;
struct Drawer {
    int open(Till& till);
};
