/*
 * Declares Till with no includes of its own.
 */
#pragma once
struct Till {
    int total();
};
