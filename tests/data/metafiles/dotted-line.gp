# A dotted line (line type 0) across the middle, which the emf terminal draws as short strokes.
set terminal emf color size 200,100
set output "dotted-line.emf"
unset border; unset tics; unset key
set margins 0,0,0,0
plot [0:1][0:1] 0.5 with lines lt 0 lw 0.5
