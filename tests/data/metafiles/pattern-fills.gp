# Two boxes filled with gnuplot's fill patterns 3 (solid) and 0 (empty), in red and blue.
set terminal emf color size 200,100
set output "pattern-fills.emf"
unset border; unset tics; unset key
set margins 0,0,0,0
set style fill pattern border -1
set xrange [0:2]; set yrange [0:1]
set boxwidth 1
$red << EOD
0.5 1
EOD
$blue << EOD
1.5 1
EOD
plot $red with boxes fs pattern 3 lc rgb "red", $blue with boxes fs pattern 0 lc rgb "blue"
