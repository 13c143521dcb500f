// Umap: map settings routines that work on the model alone.
//
// ApplyProjectColorScheme is the model half of the "Configuración del
// proyecto" preset; the map window redraws itself afterwards.
#ifndef UMAP_H
#define UMAP_H

// Node variable "Pressure" gets the breaks 0, 5, 15, 20 and link variable
// "Flow" 0.01, 1, 5, 10 (four intervals each); both legends take the
// default class colours; node size 4, node outlines off, background choice
// 4 (black); the project is marked changed.
void ApplyProjectColorScheme();

// The numbers of the node variable "Pressure" and the link variable "Flow".
int PressureVariable();
int FlowVariable();

#endif
