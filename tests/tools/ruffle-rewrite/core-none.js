// The template changed its form: nothing to rewrite.
function r(e,_){return new Function("return ("+e+")(...arguments);")(..._)}
